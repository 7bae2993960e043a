// The one file of the target that compiles the precompiled headers; it holds no code of its own.
