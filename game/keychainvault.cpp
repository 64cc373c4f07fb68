#include "game/keychainvault.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace game {

namespace {

// Starts the job and waits for its answer; nothing when none came in time. A job left
// behind deletes itself whenever it finishes, and reaches nothing of ours: its connections
// end with the loop they were made with.
std::optional<QKeychain::Error> run(QKeychain::Job& job, std::chrono::milliseconds timeout,
                                    QByteArray* data)
{
    QEventLoop loop;
    std::optional<QKeychain::Error> answer;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        answer = done->error();
        if (data && answer == QKeychain::NoError)
            *data = static_cast<QKeychain::ReadPasswordJob*>(done)->binaryData();
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job.setAutoDelete(true);
    job.start();
    if (!answer)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return answer;
}

} // namespace

KeychainVault::KeychainVault(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

KeyVault::Status KeychainVault::read(std::string& key)
{
    if (m_unanswered)
        return Status::Unavailable;
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
    job->setKey(QString::fromLatin1(kEntry));
    // Never a plain settings file in place of a keyring.
    job->setInsecureFallback(false);
    QByteArray data;
    const auto answer = run(*job, m_timeout, &data);
    m_unanswered = !answer;
    if (answer == QKeychain::EntryNotFound)
        return Status::Missing;
    if (answer != QKeychain::NoError)
        return Status::Unavailable;
    key.assign(data.constData(), static_cast<std::size_t>(data.size()));
    data.fill('\0');
    return Status::Found;
}

bool KeychainVault::write(std::string_view key)
{
    if (m_unanswered)
        return false;
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
    job->setKey(QString::fromLatin1(kEntry));
    job->setInsecureFallback(false);
    QByteArray data(key.data(), static_cast<qsizetype>(key.size()));
    job->setBinaryData(data);
    data.fill('\0');
    const auto answer = run(*job, m_timeout, nullptr);
    m_unanswered = !answer;
    return answer == QKeychain::NoError;
}

} // namespace game
