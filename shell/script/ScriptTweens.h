#pragma once
// What a script value stands for as a tween target: an engine object by its id (its tweens die
// with it), any other exported object by its address, a table or function by its identity;
// none for other values.
#include "tween/Tween.h"

struct lua_State;

tween::TargetKey TweenTargetKey(lua_State* L, int idx);
