/** @file online_settings.h  Where the desktop game finds its online settings, online.cfg
 *  (board_client.h reads them).
 *
 *  The file lives with the user's other settings, `$XDG_CONFIG_HOME/vemraball/online.cfg`
 *  (`~/.config/vemraball/online.cfg` when XDG_CONFIG_HOME is unset, empty or not an
 *  absolute path). Earlier versions read it from the data folder: that copy is still read
 *  while the new place has none, and the game says where it found it and where it belongs. */
#pragma once

#include <string>

namespace board {

struct SettingsFile {
    std::string path; ///< the file to read; it may be missing (no board then)
    std::string note; ///< when the file is in the old place: one line that says so
};

/** `dataFolder` ends with '/'; `configHome` and `home` are the values of XDG_CONFIG_HOME and
 *  HOME (either may be null). */
SettingsFile findSettingsFile(const std::string& dataFolder, const char* configHome,
                              const char* home);
/** The same with this process's environment. */
SettingsFile findSettingsFile(const std::string& dataFolder);

} // namespace board
