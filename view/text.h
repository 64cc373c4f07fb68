#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace view {

// The logic's Windows-1252 bytes as the widgets' Unicode, and back; a character that the code
// page cannot hold comes back as "?".
QString fromBytes(std::string_view bytes);
std::string toBytes(const QString& text);

// A memo's text: the model joins lines with CR LF, the widget with LF.
QString memoFromBytes(std::string_view bytes);
std::string memoToBytes(const QString& text);

} // namespace view
