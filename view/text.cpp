#include "text.h"

#include "common/cp1252.h"

#include <QList>

#include <algorithm>

namespace view {

QString fromBytes(std::string_view bytes)
{
    // Player names and most texts are plain ASCII: skip the table for them.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::u32string wide = common::decodeCp1252(bytes);
    return QString::fromUcs4(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string toBytes(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    std::u32string wide;
    wide.reserve(static_cast<std::size_t>(ucs4.size()));
    for (uint c : ucs4)
        wide.push_back(static_cast<char32_t>(c));
    return common::encodeCp1252(wide);
}

QString memoFromBytes(std::string_view bytes)
{
    QString text = fromBytes(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::string memoToBytes(const QString& text)
{
    std::string bytes;
    const std::string plain = toBytes(text);
    bytes.reserve(plain.size() + plain.size() / 16);
    for (char c : plain) {
        if (c == '\n')
            bytes += "\r\n";
        else
            bytes += c;
    }
    return bytes;
}

} // namespace view
