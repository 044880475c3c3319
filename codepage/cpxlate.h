/* cpxlate: conversions between code pages, UCS-2 and the compressed Unicode
 * form, through code-page mapping objects.
 *
 * Code-page text is a string of bytes ended by a 0 byte; in a double-byte
 * code page a lead byte and its trail byte form one character. UCS-2 text is
 * an array of 16-bit values ended by a 0 value. Compressed Unicode text holds
 * each UCS-2 value in 1 to 3 bytes and ends with a 0 byte.
 *
 * Every string conversion takes (source, destination or NULL, destination
 * size, substitution, unmappable flag or NULL) and returns the size that the
 * whole converted text needs, terminator included, in bytes (code-page and
 * compressed destinations) or 16-bit units (UCS-2 destinations), whether or
 * not anything was written. A destination that is too small receives the
 * longest prefix of whole characters that fits; the terminator is written only
 * when the whole text and it fit. A character that cannot be converted is
 * replaced by the substitution: its low byte in a code-page destination, its
 * low 16 bits in a UCS-2 or compressed one; the flag then becomes 1 (else 0).
 * 0 means that the mapping could not be loaded: nothing was written and the
 * flag was left alone.
 *
 * The local code page is the one that KXGetCodepage gives; on this platform
 * the environment variable SSA_ACP names it (1252 when unset).
 */
#ifndef CPXLATE_H
#define CPXLATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CPXLATE_API __attribute__((visibility("default")))

/* A mapping object; its address is the handle that callers pass around. It is
 * valid only in the process that created it. */
typedef struct CPMapping CPMapping;

/* Code page 1252 to compressed. */
CPXLATE_API int KXConvertBuiltInToCompUnicode(const char* src, char* dst, int dstSize, int subst,
                                              int* unmappable);
/* Compressed to EBCDIC (37), Latin-1 (819), the local code page. */
CPXLATE_API int KXConvertCompUnicodeToEBCDIC(const char* src, char* dst, int dstSize, int subst,
                                             int* unmappable);
CPXLATE_API int KXConvertCompUnicodeToLatin1(const char* src, char* dst, int dstSize, int subst,
                                             int* unmappable);
CPXLATE_API int KXConvertCompUnicodeToLocal(const char* src, char* dst, int dstSize, int subst,
                                            int* unmappable);
/* EBCDIC to compressed; EBCDIC to the local code page (through compressed). */
CPXLATE_API int KXConvertEBCDICToCompUnicode(const char* src, char* dst, int dstSize, int subst,
                                             int* unmappable);
CPXLATE_API int KXConvertEBCDICToLocal(const char* src, char* dst, int dstSize, int subst,
                                       int* unmappable);
/* Latin-1 to compressed and to UCS-2 (dstSize in 16-bit units). */
CPXLATE_API int KXConvertLatin1ToCompUnicode(const char* src, char* dst, int dstSize, int subst,
                                             int* unmappable);
CPXLATE_API int KXConvertLatin1ToUnicode(const char* src, uint16_t* dst, int dstSize, int subst,
                                         int* unmappable);
/* The local code page to compressed, to EBCDIC (through compressed) and to
 * UCS-2 (dstSize in 16-bit units). */
CPXLATE_API int KXConvertLocalToCompUnicode(const char* src, char* dst, int dstSize, int subst,
                                            int* unmappable);
CPXLATE_API int KXConvertLocalToEBCDIC(const char* src, char* dst, int dstSize, int subst,
                                       int* unmappable);
CPXLATE_API int KXConvertLocalToUnicode(const char* src, uint16_t* dst, int dstSize, int subst,
                                        int* unmappable);
/* UCS-2 to Latin-1 and to the local code page. */
CPXLATE_API int KXConvertUnicodeToLatin1(const uint16_t* src, char* dst, int dstSize, int subst,
                                         int* unmappable);
CPXLATE_API int KXConvertUnicodeToLocal(const uint16_t* src, char* dst, int dstSize, int subst,
                                        int* unmappable);

/* One character from UCS-2 to the mapping's code page: writes one byte and
 * returns 1, or writes lead and trail byte and returns 2; an unmappable value
 * gives the substitution's low byte and sets the flag. 0 when the mapping is
 * NULL or cannot be loaded. */
CPXLATE_API int KXConvertUnicodeCharToCP(CPMapping* mapping, uint16_t value, char* out, int subst,
                                         int* unmappable);
/* One character of the mapping's code page to UCS-2: returns the bytes it
 * took (2 for a lead byte with its trail byte, else 1); an unmappable
 * character gives the substitution's low 16 bits and sets the flag. A lead
 * byte followed by the end of the text is one unmappable byte. 0 when the
 * mapping is NULL or cannot be loaded. */
CPXLATE_API int KXConvertCPCharToUnicode(CPMapping* mapping, const char* bytes, uint16_t* out,
                                         int subst, int* unmappable);
/* The same through the local code page. */
CPXLATE_API int KXConvertUnicodeCharToLocal(uint16_t value, char* out, int subst, int* unmappable);
CPXLATE_API int KXConvertLocalCharToUnicode(const char* bytes, uint16_t* out, int subst,
                                            int* unmappable);

/* A new, loaded mapping of a code page (0: the local one); NULL when its
 * table cannot be loaded or memory is exhausted. */
CPXLATE_API CPMapping* KXLoadCPMapping(uint32_t codePage);
/* Releases a mapping from KXLoadCPMapping: 1, or 0 for NULL. */
CPXLATE_API int KXFreeCPMapping(CPMapping* mapping);
/* The local code page, with the double-byte code pages 932, 934, 936, 938
 * and 946 given as the tables that serve them (942, 944, 1381, 948, 1381). */
CPXLATE_API uint32_t KXGetCodepage(void);
/* 1 when no byte of the text is 0x1A, 0x1C, '\\', '~', 0x7F or 0x80 and
 * above; else 0. */
CPXLATE_API int KXIsAllASCII(const char* text);

#ifdef __cplusplus
}
#endif

#endif
