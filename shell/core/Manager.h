#pragma once
#include "shell/core/Base.h"

// Base of every manager; managers are components of the scene object "GameManager".
class Manager : public Base {};
