#include "main/speech/speech.hpp"

#include <cfloat>
#include <cmath>

#include "desk/core/text.hpp"
#include "main/process/child_process.hpp"

namespace talvo {

TtsAvailableCache TTS_AVAILABLE_CACHE;

namespace {

ChildCommand stop_command() {
    return ChildCommand{.program = std::string(SPEECH_PROGRAM), .arguments = {"-C"}};
}

}  // namespace

std::optional<std::string_view> speech_engine() {
    const ChildCommand probe{
        .program = "which",
        .arguments = {std::string(SPEECH_PROGRAM)},
        .streams = {StreamSetup::Inherit, StreamSetup::Null, StreamSetup::Null},
    };
    auto status = run_child(probe);
    if (status && status->code == 0) {
        return SPEECH_PROGRAM;
    }
    return std::nullopt;
}

bool tts_available(TtsAvailableCache& cache) {
    if (!cache.probed) {
        cache.available = speech_engine().has_value();
        cache.probed = true;
    }
    return cache.available;
}

void tts_stop() {
    if (speech_engine()) {
        // Its start failure and exit status do not matter: there may be nothing to stop.
        (void)run_child(stop_command());
    }
}

desk::Result<void> tts_speak(std::string_view text, const std::optional<std::string>& lang,
                             std::optional<double> rate) {
    const float rate_value = rate ? speech_rate_value(*rate) : 1.0f;
    if (!speech_engine()) {
        return desk::fail("no tts backend");
    }
    // A NUL would end the process argument early and the rest would go unsaid.
    const std::string cut = without_nul(cut_to_scalar_values(text, TTS_MAX_CHARS));
    if (desk::text::is_blank(cut)) {
        return {};
    }
    // Whatever is still being said stops before the next text starts.
    (void)run_child(stop_command());

    const ChildCommand speak{
        .program = std::string(SPEECH_PROGRAM),
        .arguments = speak_arguments(
            cut, lang ? std::optional<std::string>(without_nul(*lang)) : std::nullopt, rate_value),
        .streams = {StreamSetup::Inherit, StreamSetup::Null, StreamSetup::Null},
    };
    DESK_TRY(child, start_child(speak));
    child.release();
    return {};
}

float speech_rate_value(double page_rate) {
    // Beyond the float range the conversion is undefined in C++; saturate to infinity instead.
    if (page_rate > static_cast<double>(FLT_MAX)) {
        return INFINITY;
    }
    if (page_rate < -static_cast<double>(FLT_MAX)) {
        return -INFINITY;
    }
    return static_cast<float>(page_rate);
}

std::int32_t speech_rate_percent(float rate) {
    if (std::isnan(rate)) {
        return 0;  // no JSON number is NaN; an unknown rate is the normal one
    }
    const float lowest = 0.1f;
    const float highest = 2.0f;
    if (rate < lowest) {
        rate = lowest;
    }
    if (rate > highest) {
        rate = highest;
    }
    const float scaled = (rate - 1.0f) * 100.0f;
    return static_cast<std::int32_t>(std::round(scaled));
}

std::string_view speech_language(std::string_view lang) {
    return lang.substr(0, lang.find_first_of("-_"));
}

std::string_view cut_to_scalar_values(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        // Every byte but a continuation byte starts a scalar value.
        if ((static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) {
            if (count == limit) {
                return text.substr(0, pos);
            }
            ++count;
        }
    }
    return text;
}

std::string without_nul(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\0') {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> speak_arguments(std::string_view cut_text,
                                         const std::optional<std::string>& lang, float rate) {
    std::vector<std::string> arguments{"-r", std::to_string(speech_rate_percent(rate))};
    if (lang) {
        arguments.emplace_back("-l");
        arguments.emplace_back(speech_language(*lang));
    }
    arguments.emplace_back("--");
    arguments.emplace_back(cut_text);
    return arguments;
}

}  // namespace talvo
