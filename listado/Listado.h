// SPDX-License-Identifier: GPL-3.0-or-later
// The folder walk: turns a folder tree into lines and counts them.
#pragma once

#include "StringList.h"
#include "WalkPolicy.h"

#include <cstdint>
#include <string>
#include <string_view>

// Lines of the current run by kind; the caller zeroes them before a walk.
extern double numCarpetas;
extern double numFicheros;

// Set to stop a running walk; it is looked at before every entry.
extern bool cancelado;

// Why the last walk is not whole. errorListado is the system's error code,
// 0 when it is whole: that of the first folder it could not read, whose
// text (as the walk builds it, ending with the delimiter) is
// carpetaErrorListado; or, when no descriptor was left to open a folder
// with even after closing every outer folder it could, that error and that
// folder, the walk having stopped there as for cancelado, keeping its
// lines. numCarpetasIlegibles counts the folders that could not be read.
// A folder that is not there, or that the user may not read, counts for
// none of these: it adds nothing, as an empty one would.
extern int errorListado;
extern std::string carpetaErrorListado;
extern std::int64_t numCarpetasIlegibles;

// The limits and rules of the walk's folder reads (how many helpers read
// ahead, the bounds on threads, memory and descriptors, which errors leave
// nothing to list), handed whole to the enumeration as each walk begins; a
// walk that does not descend reads alone.
extern WalkPolicy walkPolicy;

// Walks ruta (with or without a trailing delimiter; empty means the root)
// depth first, appending one line per listed entry to lista and adding 1 to
// numFicheros or numCarpetas per line:
// - ficheros and rutaCompleta: the full path of each file;
// - ficheros alone: the bare name of each file;
// - rutaCompleta alone: the full path of each folder, ending with the delimiter.
// With subcarpetas it pumps events at every folder entry (and, while the
// enumeration waits for a folder read ahead, every few milliseconds) and
// enters each subfolder whose path holds at most nivel delimiters (any when
// nivel is 0), never through a link. Names beginning with "." are neither listed nor
// entered. A folder that cannot be read adds nothing, and the walk goes on
// past it; nothing is raised. Sets errorListado, carpetaErrorListado and
// numCarpetasIlegibles.
void RecorrerCarpeta(TStringList& lista, const std::string& ruta, bool subcarpetas,
                     bool ficheros, bool rutaCompleta, std::int32_t nivel);

// Returns how many bytes of texto equal caracter.
std::int32_t ContarCaracter(std::string_view texto, char caracter);
