#include "app/modulepath.h"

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

} // namespace app
