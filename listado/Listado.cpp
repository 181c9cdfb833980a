// SPDX-License-Identifier: GPL-3.0-or-later
#include "Listado.h"

#include "DescriptorReserve.h"
#include "Finally.h"
#include "FindFiles.h"
#include "Paths.h"
#include "Pump.h"
#include "SysError.h"

#include <algorithm>
#include <memory>
#include <vector>

double numCarpetas = 0;
double numFicheros = 0;
bool cancelado = false;
int errorListado = 0;
std::string carpetaErrorListado;
std::int64_t numCarpetasIlegibles = 0;
constinit WalkPolicy walkPolicy;

namespace {

// Notes that the folder carpeta could not be opened or read, for error:
// nothing when there was nothing to list; else it is counted and the first
// one kept, unless no descriptor was left, which is kept over any other.
// Returns whether the walk is to stop there: when no descriptor was left,
// and then the window gets those held back for it.
bool Anotar(int error, std::string_view carpeta) {
  if (walkPolicy.nothingToList(error)) return false;
  const bool detener = IsOutOfDescriptors(error);
  if (detener) ReleaseDescriptorReserve();
  ++numCarpetasIlegibles;
  if (errorListado == 0 || detener) {
    errorListado = error;
    carpetaErrorListado.assign(carpeta);
  }
  return detener;
}

// After a walk that found subfolders gone or empty: checks that its start
// folder, inicio, where it found entries, still lists one. A share that
// drops out may show its folders as gone, or as empty, rather than fail;
// when the start folder cannot be read now, or lists nothing, what was
// listed is not all there was, and it is noted as a folder that could not
// be read.
void ComprobarInicio(const std::string& inicio) {
  const int error = CheckFolder(inicio);
  if (error == 0) return;
  ++numCarpetasIlegibles;
  errorListado = error;
  carpetaErrorListado = inicio;
}

// Whether the walk enters the folder entry nombre, with the attribute bits
// attr, whose full text holds delimitadores delimiters: no hidden name, no
// link, nothing beyond the level. Folders read ahead follow it too.
bool EntraEn(std::string_view nombre, int attr, std::int32_t delimitadores, std::int32_t nivel) {
  return !nombre.starts_with('.') && (attr & faDirectory) != 0 && (attr & faSymLink) == 0 &&
         (nivel == 0 || delimitadores <= nivel);
}

// While the walk waits for a folder a helper reads: handles events, as
// between lines, and returns whether the walk is to stop ("Cancelar").
bool EsperaLectura() {
  if (cancelado) return true;
  ProcessMessages();
  return cancelado;
}

// One folder being walked: its enumeration, and the length of its path at
// the start of the path the walk shares between all levels.
struct Carpeta {
  explicit Carpeta(std::size_t longitud) : longitud(longitud) {}
  TSearchRec sr;
  std::size_t longitud;
};

}  // namespace

// Depth first with a stack of open folders instead of a call per level, so
// that no depth can exhaust the machine stack, and with one path for all
// levels, each knowing where its own part ends. Entries, lines, pumps and
// cancel checks come in the same order as in a walk that calls itself for
// each subfolder.
void RecorrerCarpeta(TStringList& lista, const std::string& ruta, bool subcarpetas,
                     bool ficheros, bool rutaCompleta, std::int32_t nivel) {
  RetakeDescriptorReserve();  // let go by a walk before, if it found none left
  errorListado = 0;
  carpetaErrorListado.clear();
  numCarpetasIlegibles = 0;
  std::string completo = IncludeTrailingPathDelimiter(ruta);
  // Folders are read ahead only for a walk that descends.
  TReadAhead plan{nivel, EntraEn, EsperaLectura, walkPolicy};
  if (!subcarpetas) plan.policy.helpers = 0;
  SetFindReadAhead(&plan);
  Finally sinPlan([] { SetFindReadAhead(nullptr); });
  std::vector<std::unique_ptr<Carpeta>> pila;
  bool detenido = false;  // no descriptor was left to open a folder with
  bool nadaEnAlguna = false;  // a subfolder was gone, or empty, when opened
  // Begins the walk of the folder completo names; false when it cannot be
  // read.
  auto entrar = [&] {
    pila.push_back(std::make_unique<Carpeta>(completo.size()));
    const int error = FindFirst(completo + "*.*", faAnyFile, pila.back()->sr);
    if (error == 0) return true;
    pila.pop_back();
    nadaEnAlguna = nadaEnAlguna || FoundNothing(error);
    detenido = Anotar(error, completo);
    return false;
  };
  if (!entrar()) return;
  const std::string inicio = completo;
  bool avanzar = false;  // the innermost folder is to move to its next entry first
  while (!pila.empty()) {
    Carpeta& actual = *pila.back();
    const int error = avanzar && !detenido ? FindNext(actual.sr) : 0;
    if (error != 0 || cancelado || detenido) {
      // The end of its entries is nothing to note; an error reading them is.
      if (error != 0) detenido = Anotar(error, std::string_view(completo).substr(0, actual.longitud));
      pila.pop_back();
      avanzar = true;
      continue;
    }
    avanzar = true;
    const TSearchRec& sr = actual.sr;
    if (sr.Name.starts_with('.')) continue;
    completo.resize(actual.longitud);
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
      // Counted only when a level bounds the walk: a deep path is long.
      const std::int32_t delimitadores = nivel == 0 ? 0 : ContarCaracter(completo, PathDelim);
      if (EntraEn(sr.Name, sr.Attr, delimitadores, nivel) && entrar()) avanzar = false;
    }
  }
  if (nadaEnAlguna && !cancelado && errorListado == 0) ComprobarInicio(inicio);
}

std::int32_t ContarCaracter(std::string_view texto, char caracter) {
  return static_cast<std::int32_t>(std::count(texto.begin(), texto.end(), caracter));
}
