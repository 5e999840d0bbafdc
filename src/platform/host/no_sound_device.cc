// The speaker of a build without ALSA: every tune and beep is a silent wait
// of its length.
#include "platform/pc/speaker.h"

namespace dov {

std::unique_ptr<Speaker> MakeSoundDeviceSpeaker() { return std::make_unique<SilentSpeaker>(); }

}  // namespace dov
