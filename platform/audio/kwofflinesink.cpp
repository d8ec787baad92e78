// The offline output: nothing pulls frames until a test or a benchmark asks
// for them, on its own thread, so what it renders is exactly repeatable.
#include "platform/audio/kwaudiosink.h"

kwOfflineSink::kwOfflineSink(const kwAudioSinkOptions& options)
    : render_(options.render), user_(options.user), rate_(options.preferredRate) {}

void kwOfflineSink::pull(float* out, int frames) { render_(out, frames, user_); }
