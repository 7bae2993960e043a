// The one file of the target that compiles the libraries' precompiled headers; it holds no code.
