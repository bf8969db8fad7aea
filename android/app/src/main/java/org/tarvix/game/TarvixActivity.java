package org.tarvix.game;

import org.libsdl.app.SDLActivity;

/**
 * The game's activity: SDL's, loading the game's native libraries and starting
 * its SDL_main with the Android behaviour (the back key belongs to the game).
 */
public class TarvixActivity extends SDLActivity {
    @Override
    protected String[] getLibraries() {
        // Loaded in this order, each before the ones that need it: older
        // Android versions do not resolve an app's own libraries by themselves.
        return new String[] {
            "c++_shared",
            "SDL2",
            "SDL2_image",
            "SDL2_mixer",
            "SDL2_ttf",
            "tarvix",
            "main",
        };
    }

    @Override
    protected String[] getArguments() {
        return new String[] {"--platform", "android"};
    }
}
