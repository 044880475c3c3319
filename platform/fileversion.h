// File version information: the version block of an image file, in the host's
// VS_VERSIONINFO layout (nodes of {u16 length, u16 value length, u16 type,
// UTF-16 key, padding to 4 bytes, value, padding, children}).
//
// An image file here is any file that holds such a block; the block is found
// by its root key and runs from there to the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

constexpr long kErrResourceTypeNotFound = 1813;

// The size of the file's version block; 0 when the file cannot be read (last
// error 2) or holds no block (1813).
uint32_t GetFileVersionInfoSizeA(const char* file, uint32_t* handle);
// Copies the block (at most `length` bytes) into `data`.
bool GetFileVersionInfoA(const char* file, uint32_t handle, uint32_t length, void* data);
// Finds a value by its path of keys ("\\VarFileInfo\\Translation",
// "\\StringFileInfo\\040904b0\\FileVersion", "\\" for the root's value). The
// length is in bytes for binary values and in characters for texts.
bool VerQueryValueA(const void* block, const char* subBlock, void** value, uint32_t* length);

// Writes a version block with one string table (language 0409, code page
// 04B0) holding `strings`, one translation entry, and a fixed part carrying
// the four numbers of the file and product version.
std::vector<uint8_t> BuildVersionInfo(const std::vector<std::pair<std::string, std::string>>& strings,
                                      const uint16_t version[4] = nullptr);

}  // namespace plat
