#include "qtshell.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace view {

void QtShell::open(std::string_view address)
{
    // The addresses are already encoded (the payment address carries "%40" and "%3A"): taken
    // as they are, not encoded a second time.
    QDesktopServices::openUrl(
        QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size()))));
}

} // namespace view
