#include "app/modulepath.h"

#include "common/platform.h"

#include <QLibrary>

#include <system_error>

namespace app {

std::filesystem::path modulePath(const std::filesystem::path& executableFolder, const char* name)
{
    const std::filesystem::path beside = executableFolder / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error))
        return beside;
    return (executableFolder / ".." / QUIZMINT_MODULE_FOLDER / name).lexically_normal();
}

QFunctionPointer loadModuleEntry(const std::filesystem::path& module, const char* entryPoint,
                                 const char* without)
{
    // Only a module none but its owner (the user, or the system) may change: a copy of the
    // client in a folder others may write to would otherwise run their code, with the
    // player's password and key among what it could reach.
    if (!common::platform::isTrustedCode(module)) {
        qWarning("Quizmint: %s: %s is missing or may be changed by others", without,
                 module.c_str());
        return nullptr;
    }
    QLibrary library(QString::fromStdString(module.string()));
    // Held for the rest of the program: what it hands out (sockets, a store, drawings) runs
    // its code until the program ends.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const QFunctionPointer found = library.resolve(entryPoint);
    if (!found)
        qWarning("Quizmint: %s without %s (%s)", without, qPrintable(library.fileName()),
                 qPrintable(library.errorString()));
    return found;
}

} // namespace app
