/*
 * Registers the voices linked into flite, once, and keeps the ones that register. voices_ and
 * infos_ share the same index. synthesize sets duration_stretch on the chosen voice under the
 * lock, then copies flite's wave into a Pcm.
 */
#include "platform/speech/flite_engine.h"

#include "platform/platform_error.h"

#include <flite/flite.h>

extern "C" {
// Registration functions of the linked voice libraries, declared with C linkage.
cst_voice* register_cmu_us_kal(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_slt(const char* voxdir);
}

namespace platform {

FliteEngine& FliteEngine::instance()
{
    static FliteEngine engine;
    // The constructor runs only once, so if it registered no voice, every call throws.
    if (engine.voices_.empty())
        throw PlatformError("flite: no voice available");
    return engine;
}

FliteEngine::FliteEngine()
{
    flite_init();
    struct Known {
        cst_voice* (*registerVoice)(const char*);
        const char* description;
    };
    const Known known[] = {
        {register_cmu_us_kal, "US English, male, 8 kHz"},
        {register_cmu_us_kal16, "US English, male"},
        {register_cmu_us_awb, "Scottish English, male"},
        {register_cmu_us_rms, "US English, male"},
        {register_cmu_us_slt, "US English, female"},
    };
    for (const Known& k : known) {
        cst_voice* v = k.registerVoice(nullptr);
        // A voice that fails to register is skipped, so voice numbers count registered voices
        // only. For example, if kal fails, number 0 is kal16.
        if (!v)
            continue;
        voices_.push_back(v);
        infos_.push_back({v->name ? v->name : "", k.description});
    }
}

Pcm FliteEngine::synthesize(size_t voice, double durationStretch, std::string_view text)
{
    std::lock_guard lock(mutex_);
    if (voice >= voices_.size())
        throw PlatformError("flite: no voice number " + std::to_string(voice));
    auto* v = static_cast<cst_voice*>(voices_[voice]);
    // The stretch stays on the shared voice, so it is set on every call while the lock is held.
    feat_set_float(v->features, "duration_stretch", float(durationStretch));
    const std::string copy(text);
    cst_wave* wave = flite_text_to_wave(copy.c_str(), v);
    if (!wave)
        throw PlatformError("flite: synthesis failed");
    Pcm pcm;
    pcm.sampleRate = wave->sample_rate;
    pcm.samples.assign(wave->samples, wave->samples + wave->num_samples);
    // The samples are copied before the wave is freed.
    delete_wave(wave);
    return pcm;
}

} // namespace platform
