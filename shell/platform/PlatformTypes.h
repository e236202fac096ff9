#pragma once
// Registers the platform components by name, so that scene content can place them.
void RegisterPlatformTypes();
