#include "serverlog.h"

#include <QDateTime>

#include <iostream>

namespace server {

ServerLog::ServerLog()
    : m_sink([](std::string_view line) { std::cerr << line << std::endl; })
{
}

ServerLog::ServerLog(Sink sink) : m_sink(std::move(sink)) {}

void ServerLog::line(std::string_view text) const
{
    if (!m_sink)
        return;
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    std::string out(stamp.constData(), static_cast<std::size_t>(stamp.size()));
    out += ' ';
    out.append(text);
    m_sink(out);
}

std::string ServerLog::printable(std::string_view text, std::size_t max)
{
    std::string out;
    for (char c : text.substr(0, max)) {
        const auto u = static_cast<unsigned char>(c);
        out += u < 32 || u > 126 ? '?' : c;
    }
    if (text.size() > max)
        out += "...";
    return out;
}

} // namespace server
