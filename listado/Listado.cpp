// SPDX-License-Identifier: GPL-3.0-or-later
#include "Listado.h"

#include "FindFiles.h"
#include "Paths.h"
#include "Pump.h"

#include <algorithm>

double numCarpetas = 0;
double numFicheros = 0;
bool cancelado = false;

namespace {

bool DentroDelNivel(const std::string& carpeta, std::int32_t nivel) {
  return nivel == 0 || ContarCaracter(carpeta, PathDelim) <= nivel;
}

}  // namespace

void RecorrerCarpeta(TStringList& lista, const std::string& ruta, bool subcarpetas,
                     bool ficheros, bool rutaCompleta, std::int32_t nivel) {
  const std::string carpeta = IncludeTrailingPathDelimiter(ruta);
  TSearchRec sr;
  if (FindFirst(carpeta + "*.*", faAnyFile, sr) == 0) {
    std::string completo = carpeta;
    do {
      if (cancelado) break;
      if (sr.Name.starts_with('.')) continue;
      completo.resize(carpeta.size());
      completo += sr.Name;
      if ((sr.Attr & faDirectory) == 0) {
        if (ficheros) {
          lista.Add(rutaCompleta ? std::string_view(completo) : std::string_view(sr.Name));
          numFicheros += 1;
        }
        continue;
      }
      completo += PathDelim;
      if (rutaCompleta && !ficheros) {
        lista.Add(completo);
        numCarpetas += 1;
      }
      if (subcarpetas) {
        ProcessMessages();
        if ((sr.Attr & faSymLink) == 0 && DentroDelNivel(completo, nivel))
          RecorrerCarpeta(lista, completo, subcarpetas, ficheros, rutaCompleta, nivel);
      }
    } while (FindNext(sr) == 0);
  }
  FindClose(sr);
}

std::int32_t ContarCaracter(std::string_view texto, char caracter) {
  return static_cast<std::int32_t>(std::count(texto.begin(), texto.end(), caracter));
}
