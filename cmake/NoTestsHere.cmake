# What ctest runs in a build made without the tests (the plain build of the
# quick start). As the one test, it fails, so that no one takes this build's
# test run for a pass. As the command that ctest runs after the tests
# (RESUME_CLONE_SAY_WHERE), it says where the tests are, which ctest shows
# whether or not it was asked for the output of failed tests.
if(RESUME_CLONE_SAY_WHERE)
    message(
        NOTICE
            "This build has no tests. The dev preset builds them in build/dev and runs them: "
            "cmake --preset dev && cmake --build --preset dev && ctest --preset dev (HACKING.md has the presets "
            "for Windows and macOS)."
    )
else()
    message(FATAL_ERROR "This build has no tests; the note after the run says where they are.")
endif()
