/*
 * Reads the one-line text header of the PROXY protocol, which a proxy sends ahead of a
 * connection's own bytes, to learn the client's address and port. No state is kept between calls:
 * input that is only a partial line gives Incomplete, and the next call must start again from the
 * first byte.
 */
#include "server/cluster/proxyline.h"

#include <QHostAddress>
#include <QString>

#include <charconv>
#include <vector>

namespace server {

namespace {

// The protocol's own limit, CR LF included.
constexpr std::size_t kMaxLine = 107;

// Splits at every single space, so a doubled or trailing space yields an empty word and upsets the
// count of five checked later. The views point into the input.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        out.push_back(line.substr(start, end - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return out;
}

bool parsePort(std::string_view text, std::uint16_t& port)
{
    // Zero alone is allowed, but 080 is not. Five digits always fit in unsigned, so 65536 is
    // caught by the range check rather than by overflow.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0'))
        return false;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

ProxyLine readProxyLine(std::string_view input)
{
    ProxyLine out;
    const std::string_view signature = "PROXY ";
    // Compares only what has arrived: PRO may still become a header, while GET is refused at once.
    const std::size_t known = std::min(input.size(), signature.size());
    if (input.substr(0, known) != signature.substr(0, known)) {
        out.state = ProxyLine::State::Bad;
        return out;
    }
    const std::size_t end = input.find("\r\n");
    if (end == std::string_view::npos) {
        out.state = input.size() >= kMaxLine ? ProxyLine::State::Bad : ProxyLine::State::Incomplete;
        return out;
    }
    if (end + 2 > kMaxLine) {
        out.state = ProxyLine::State::Bad;
        return out;
    }
    out.length = end + 2;
    const auto parts = words(input.substr(signature.size(), end - signature.size()));
    // From here on, each early return rejects the line unless it has set Done.
    out.state = ProxyLine::State::Bad;
    if (!parts.empty() && parts[0] == "UNKNOWN") {
        out.state = ProxyLine::State::Done;
        return out;
    }
    if (parts.size() != 5 || (parts[0] != "TCP4" && parts[0] != "TCP6"))
        return out;
    QHostAddress source;
    if (!source.setAddress(QString::fromLatin1(parts[1].data(), static_cast<qsizetype>(parts[1].size()))))
        return out;
    const bool v4 = source.protocol() == QAbstractSocket::IPv4Protocol;
    if (v4 != (parts[0] == "TCP4"))
        return out;
    // The destination is only checked for form, then dropped. The source port may be set before a
    // later check fails, so it counts only with Done.
    QHostAddress destination;
    std::uint16_t destinationPort = 0;
    if (!destination.setAddress(QString::fromLatin1(parts[2].data(), static_cast<qsizetype>(parts[2].size()))) ||
        !parsePort(parts[3], out.port) || !parsePort(parts[4], destinationPort))
        return out;
    out.address = source.toString().toStdString();
    out.state = ProxyLine::State::Done;
    return out;
}

} // namespace server
