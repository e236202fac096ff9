#pragma once
// Registered at start-up under "SoundManager"; a stand-in under its final name until the sound
// code lands here.
#include "shell/core/Manager.h"

class SoundManager : public Manager {};
