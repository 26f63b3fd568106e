/** @file online_settings.cpp  Where online.cfg is read from (online_settings.h). */
#include "app/online_settings.h"

#include <cstdlib>
#include <filesystem>

namespace board {

namespace {

constexpr const char* kFileName = "online.cfg";

bool isFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

/** The folder of the user's settings for this program, with its '/'; empty when neither
 *  variable gives one. */
std::string configFolder(const char* configHome, const char* home)
{
    if (configHome != nullptr && configHome[0] == '/')
        return std::string(configHome) + "/vemraball/";
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/vemraball/";
    return "";
}

} // namespace

SettingsFile findSettingsFile(const std::string& dataFolder, const char* configHome,
                              const char* home)
{
    const std::string folder = configFolder(configHome, home);
    const std::string wanted = folder + kFileName;
    const std::string old = dataFolder + kFileName;
    if (!folder.empty() && isFile(wanted)) return {wanted, ""};
    if (isFile(old)) {
        const std::string place = folder.empty() ? "$XDG_CONFIG_HOME/vemraball/" : folder;
        return {old, "the online settings were read from " + old +
                         ", their old place; move the file to " + place + kFileName};
    }
    // Neither exists: the new place is the one to name (there are no settings).
    return {folder.empty() ? old : wanted, ""};
}

SettingsFile findSettingsFile(const std::string& dataFolder)
{
    return findSettingsFile(dataFolder, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

} // namespace board
