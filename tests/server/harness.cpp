/*
 * Starts an in-process server for the tests and gives them helpers to observe it. The Harness
 * constructor passes a fixed question bank and the chosen storage to its base, then copies the
 * test's options into a ServerConfig and hands that to serve(). The free functions wait on a
 * condition, fetch a page over loopback and pick one value out of metrics text.
 */
#include "harness.h"

#include "common/text.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace server_tests {

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    return testing_support::waitUntil(done, timeoutMs);
}

HttpReply httpGet(quint16 port, const QString& path)
{
    QNetworkAccessManager manager;
    // Declared after the manager so that it is destroyed first; the manager is the reply's parent
    // and would otherwise delete it a second time.
    const std::unique_ptr<QNetworkReply> reply(manager.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)))));
    HttpReply out;
    if (!waitUntil([&] { return reply->isFinished(); }))
        return out;
    // Stays 0 if the request finished without an HTTP response.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    out.body = reply->readAll().toStdString();
    return out;
}

std::optional<double> metricSample(const std::string& text, const std::string& series)
{
    std::size_t at = 0;
    while ((at = text.find(series + " ", at)) != std::string::npos) {
        // Only a match at a line start counts, so "hits" is not found inside "cache_hits 3". For
        // "hits 12" the number is read from offset 5.
        if (at == 0 || text[at - 1] == '\n')
            return std::stod(text.substr(at + series.size() + 1));
        at += series.size();
    }
    return std::nullopt;
}

server::QuestionBank fixedBank(int count)
{
    std::vector<server::Question> questions;
    for (int i = 0; i < count; ++i) {
        server::Question q;
        q.category = "Test";
        q.text = "Test question " + std::to_string(i + 1) + "?";
        q.choices = {"one", "two", "three", "four"};
        // Zero-based index into choices: "two", which clients answer as b.
        q.answer = 1;
        questions.push_back(q);
    }
    return server::QuestionBank(std::move(questions));
}

Harness::Harness() : Harness(Options{}) {}

Harness::Harness(Options options)
    : InProcessServer(fixedBank(), options.storage, QStringLiteral("test.db"))
{
    server::ServerConfig config;
    config.port = 0;
    config.buyInPhase = options.buyIn;
    config.answerPhase = options.answer;
    config.tick = options.tick;
    config.notice = options.notice;
    config.seed = options.seed;
    config.loginTimeout = options.loginTimeout;
    config.passwordLimits = options.realHashing ? server::PasswordLimits::interactive()
                                                : server::PasswordLimits::minimal();
    config.dropGrace = options.dropGrace;
    config.hashWorkers = options.hashWorkers;
    config.hashOnLoop = options.hashOnLoop;
    config.hashQueue = options.hashQueue;
    config.loginsInFlightPerAddress = options.loginsInFlightPerAddress;
    config.maxConnections = options.maxConnections;
    config.maxNewcomersPerAddress = options.maxNewcomersPerAddress;
    config.maxUnsent = options.maxUnsent;
    config.beforeHash = options.beforeHash;
    config.balanceNoticeInterval = options.balanceNoticeInterval;
    config.metrics = options.metrics;
    config.timers = options.timers;
    config.metricsPort = 0;
    // Must come last, since config is moved from here.
    serve(std::move(config));
}

} // namespace server_tests
