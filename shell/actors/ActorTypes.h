#pragma once
// Registers the component types of actors, effects and their small visual parts, so that content
// can place them: EffectCtrl, TracerCtrl, EffectDeath, AnimatorCtrl, HorseCtrl, GodWeaponRotate,
// AniTranPosY, HeadBarCtrl, HeadBarBillBoard, LookAtMainCamera, Delay, DelayDad, Delay_lfl,
// UVmove_tile, uvAnimation02, UVAnimation, trail_test_v2, helper_line, UVChainLightning,
// LineRebdererAni, WaypointCam, FlyCam, MouseLook, CreateMask, PrefabLightmapData (and the
// engine's render and animation types they build on).
void RegisterActorTypes();
