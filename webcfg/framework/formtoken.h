// The form token. Actions travel in the query of a GET, so a page of any
// other site could make a browser that is logged in here create users or
// delete arrays through a plain link or picture. Every page that offers an
// action carries this token in a hidden field of its form, and an action
// that does not bring it back is refused: another site cannot know it.
// Plain navigation needs no token.
#pragma once

#include <string>

// The form field that carries the token.
constexpr const char* kFormTokenField = "ftoken";

// The token of `user` (the empty name for the plug-in, whose pages have no
// log-in of their own): 32 hexadecimal digits from the system's random
// source, made when first asked for and the same for the life of the
// process.
std::string FormToken(const std::string& user);

// Whether `given` (null: none) is `user`'s token.
bool IsFormToken(const std::string& user, const char* given);
