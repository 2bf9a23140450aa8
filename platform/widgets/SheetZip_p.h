#pragma once

// The zip reading of XLSX files lives in a library of its own, libtarnwick_sheetzip.so, on
// QuaZip. QuaZip carries its own copy of minizip and exports the same C names as the
// system's libminizip, which libxlsxwriter uses to write workbooks: loaded side by side in
// one scope, one of the two calls the other's functions and crashes. So the reader loads
// that library privately (dlopen with RTLD_LOCAL | RTLD_DEEPBIND), and QuaZip never joins
// the process's global symbol scope. Only plain C crosses the boundary.

extern "C" {

/// Opens the zip \a path; nullptr with \a error (UTF-8) filled when it cannot be opened.
typedef void *(*TwZipOpen)(const char *path, char *error, int errorSize);
/// Reads the part \a name (case-insensitive) into a buffer of its own (free with TwZipFree):
/// 1 read, 0 no such part, -1 unreadable or larger than \a maxSize (\a error filled).
typedef int (*TwZipRead)(void *zip, const char *name, long long maxSize, char **data, long long *size,
                         char *error, int errorSize);
typedef void (*TwZipFree)(char *data);
typedef void (*TwZipClose)(void *zip);

}
