// Compiled only to make the precompiled headers other targets reuse (cmake/build_speed.cmake).
