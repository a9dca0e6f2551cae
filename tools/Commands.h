#pragma once

// The subcommands of tarnwick-db beside check and normalize. Each takes the arguments after its
// own name and returns the exit code; usage errors return -1 (the caller prints the usage text).
// File errors leave as EInOutError.
int lintCommand(int argc, char** argv);
int diffCommand(int argc, char** argv);
int gitDiffCommand(int argc, char** argv);
int queryCommand(int argc, char** argv);
int mergeCommand(int argc, char** argv);
int exportCommand(int argc, char** argv);
int importCommand(int argc, char** argv);
