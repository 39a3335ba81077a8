#pragma once
// Preset files: the catalogue's settings in an .ini text file.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "logic/worker.h"

namespace brelvan {

inline constexpr std::string_view kMsgNotAPresetFile =
    "The selected file is not a preset file or is incompatible with this version";
inline constexpr std::string_view kMsgIncompatiblePreset =
    "The selected preset file is incompatible with this version";

inline constexpr std::string_view kMsgPresetValuesRefused =
    "The preset holds values that are not valid. They are kept as the file holds them, and Apply leaves "
    "out a tweak while it holds one:";

// The open box names this many refused values, then how many more.
inline constexpr std::size_t kPresetRefusalsShown = 10;

enum class TPresetOpenResult { Loaded, Missing, NotAPreset, Incompatible, Unreadable };

// Reads a preset into the catalogue; on any result but Loaded the catalogue
// is unchanged and *message holds the text to show (empty for Missing). On
// Loaded, *message names the values refused, if any (empty: none), and
// *refused lists every one of them.
TPresetOpenResult OpenPresetFile(TModificationList& list, const std::filesystem::path& file,
                                 std::string* message = nullptr, std::vector<std::string>* refused = nullptr);

// Writes the catalogue's settings. When file is the preset that was loaded
// (loadedFrom), its sections and keys that this save does not write are kept;
// any other file starts empty. A text beyond the ANSI code page is refused
// before anything is written. False with the text to show in *message.
// Once the file is written, the tweaks hear so (Saved).
bool SavePresetFile(TModificationList& list, const std::filesystem::path& file,
                    const std::filesystem::path& loadedFrom, std::string* message = nullptr);

}  // namespace brelvan
