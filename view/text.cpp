/*
 * Converts text between the logic's code page bytes and QString, with memo variants that also
 * translate line ends.
 */
#include "text.h"

#include "common/cp1252.h"

namespace view {

QString fromBytes(std::string_view bytes)
{
    return common::fromCp1252(bytes);
}

std::string toBytes(const QString& text)
{
    return common::toCp1252(text);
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
    // The extra sixteenth leaves room for added CRs; text with more line breaks merely makes the
    // string grow.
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
