#pragma once
// The stand-in engine's control entry point, for tests and for a person driving the program by
// hand. It takes one command as a JSON object and answers with a JSON object in a block from the
// shared allocator, which the caller frees with rdzTaskMemFree. engine_standin/README.md lists the
// commands.

#ifdef __cplusplus
extern "C" {
#endif

char* corvex_standin_control(const char* commandJson);

#ifdef __cplusplus
}
#endif
