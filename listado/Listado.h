// SPDX-License-Identifier: GPL-3.0-or-later
// The folder walk: turns a folder tree into lines and counts them.
#pragma once

#include "StringList.h"

#include <cstdint>
#include <string>
#include <string_view>

// Lines of the current run by kind; the caller zeroes them before a walk.
extern double numCarpetas;
extern double numFicheros;

// Set to stop a running walk; it is looked at before every entry.
extern bool cancelado;

// The system's error code that cut the last walk short, 0 when none: a
// folder could not be opened because the process had no descriptor left,
// even after closing every outer folder it could. The walk then stops as
// for cancelado, keeping the lines it has, rather than pass over the folder
// as one that cannot be read.
extern int errorListado;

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
// entered. A folder that cannot be read adds nothing; nothing is raised.
// Sets errorListado, 0 or the error that stopped it.
void RecorrerCarpeta(TStringList& lista, const std::string& ruta, bool subcarpetas,
                     bool ficheros, bool rutaCompleta, std::int32_t nivel);

// Returns how many bytes of texto equal caracter.
std::int32_t ContarCaracter(std::string_view texto, char caracter);
