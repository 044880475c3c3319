// The version of the SSA adapter driver, read from its image file.
#pragma once

#include <cstdint>
#include <cstddef>

constexpr uint32_t kStatusDriverValueType = 10006;
constexpr uint32_t kStatusNoTranslation = 10007;

// The driver version as a new NUL-terminated text for the caller to free()
// (null when the block names none); status 0, 111, 10006, 10007 or the
// registry's or file's error.
uint32_t GetDriverVersion(char** text);
// The value of the UTF-16 key "FileVersion" inside a version block, or null.
const uint8_t* FindFileVersionString(const uint8_t* block, size_t size);

// The query text that names every installed level, for the maker's level
// check: a new NUL-terminated text for the caller to free(). Status 0, or 111
// when the text cannot be had; every part that cannot be read is left out.
uint32_t BuildVersionQuery(char** text);
// This product's own version, as the query names it.
constexpr const char* kProductVersion = "1.53";
