#pragma once

// Text to speech through the external program "spd-say", found with "which". Where either is
// missing there is no speech at all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/core/result.hpp"

namespace talvo {

inline constexpr std::string_view SPEECH_PROGRAM = "spd-say";
// The most Unicode scalar values of a text handed to the speech program (the bridge script cuts
// at the same length).
inline constexpr std::size_t TTS_MAX_CHARS = 400;

// What the first availability question found; fixed for the life of the process. Only the main
// thread touches the process-wide one, so plain values do.
struct TtsAvailableCache {
    bool probed = false;
    bool available = false;
};
extern TtsAvailableCache TTS_AVAILABLE_CACHE;

// Runs "which spd-say" and waits for it: the program name when it ended with 0, else none.
std::optional<std::string_view> speech_engine();

// Whether speech can be used, probed once per cache.
bool tts_available(TtsAvailableCache& cache = TTS_AVAILABLE_CACHE);

// Stops whatever the speech program is saying (runs "spd-say -C" and waits); never fails.
void tts_stop();

// Says `text` (cut to TTS_MAX_CHARS, NULs left out, as in `lang`) without waiting for the speech to
// end. `rate` is the page's number, 1.0 when not given. Fails with "no tts backend" or the system's
// error text.
desk::Result<void> tts_speak(std::string_view text, const std::optional<std::string>& lang,
                             std::optional<double> rate);

// ---- The rules of one text, apart from starting anything --------------------------------------

// The page's number as the nearest 32-bit float (an infinity beyond its range).
float speech_rate_value(double page_rate);

// The speech program's "-r" value: the rate kept within 0.1 to 2.0, less 1, times 100, rounded
// with halves away from zero, all in 32-bit floating point: -90 to 100.
std::int32_t speech_rate_percent(float rate);

// The language part before the first "-" or "_" ("fa-IR" gives "fa"); may be empty.
std::string_view speech_language(std::string_view lang);

// The first `limit` Unicode scalar values of UTF-8 text (the whole text when shorter).
std::string_view cut_to_scalar_values(std::string_view text, std::size_t limit);

// The text with every NUL removed: a process argument ends at the first one.
std::string without_nul(std::string_view text);

// The speaking process's arguments: "-r" R, then "-l" L when a language is given, then "--" so
// that a text starting with a dash is never read as an option, then the text.
std::vector<std::string> speak_arguments(std::string_view cut_text,
                                         const std::optional<std::string>& lang, float rate);

}  // namespace talvo
