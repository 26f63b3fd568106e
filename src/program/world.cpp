/** @file world.cpp  The world, and its renewal. */
#include "program/world.h"

#include "platform/hooks.h"
#include "sound/sound.h"

#include <new>

World world;

void renewWorld()
{
    // A program that did not shut down (a tool that started it and plays a replay next)
    // still owns its sound buffers and Surfaces: they are freed, not dropped.
    closeSound();
    freeSurfaceSet(world.surfaces);
    for (SoundEffect& effect : soundEffects) {
        effect.~SoundEffect();
        new (&effect) SoundEffect();
    }
    world.~World();
    new (&world) World();
    // The hooks belong to the run of the program that registered them.
    clearHooks();
}
