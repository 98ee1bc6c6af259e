#pragma once

#include <string>

#include "recover/RecoverResult.h"

// What happened to one file, for people, from its result: "recovered", "not recovered:
// a file of that name already exists", ... The command line's --verbose lines and the
// window's list of problems say it the same way.
std::string ResultText(const RecoverResult& result);
