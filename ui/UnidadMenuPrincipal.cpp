// SPDX-License-Identifier: GPL-3.0-or-later
#include "UnidadMenuPrincipal.h"

#include "Application.h"
#include "Convert.h"
#include "Finally.h"
#include "FolderDialog.h"
#include "Listado.h"
#include "Paths.h"
#include "Screen.h"
#include "SysError.h"
#include "VersionInfo.h"

#include <memory>
#include <new>
#include <string>

TformMenuPrincipal* formMenuPrincipal = nullptr;

namespace {

// The hint of "..." and the title of the folder chooser it opens.
constexpr const char* kSeleccionarCarpeta = "Seleccionar carpeta";

constexpr TFormDef kForm = {
    .name = "formMenuPrincipal",
    .caption = kProductName,
    .clientWidth = 638,
    .clientHeight = 353,
    .position = TPosition::poScreenCenter,
    .fontName = "MS Sans Serif",
    .fontPixelHeight = 11,
    .activeControl = "txtRuta",
};

constexpr TControlDef kLayout[] = {
    {.className = "TMemo", .name = "mLista", .parent = "", .left = 0, .top = 61, .width = 638,
     .height = 273, .align = TAlign::alClient, .tabOrder = 0,
     .accessibleName = "Lista de ficheros y carpetas"},
    {.className = "TPanel", .name = "Panel1", .parent = "", .left = 0, .top = 0, .width = 638,
     .height = 61, .align = TAlign::alTop, .tabOrder = 1},
    {.className = "TCheckBox", .name = "opSubCarpetas", .parent = "Panel1", .left = 215, .top = 35,
     .width = 83, .height = 17, .caption = "Subcarpetas", .tabOrder = 0, .checked = true},
    {.className = "TEdit", .name = "txtRuta", .parent = "Panel1", .left = 72, .top = 9, .width = 455,
     .height = 21, .caption = DefaultStartFolder, .anchors = akLeft | akTop | akRight, .tabOrder = 1},
    {.className = "TButton", .name = "bObtener", .parent = "Panel1", .left = 571, .top = 8,
     .width = 67, .height = 25, .caption = "Buscar", .anchors = akTop, .tabOrder = 2,
     .hint = "Obtiene las carpetas/ficheros de la ruta especificada", .showHint = true},
    {.className = "TCheckBox", .name = "opFicheros", .parent = "Panel1", .left = 71, .top = 35,
     .width = 65, .height = 17, .caption = "Ficheros", .tabOrder = 3, .checked = true},
    {.className = "TCheckBox", .name = "opCarpetas", .parent = "Panel1", .left = 137, .top = 35,
     .width = 67, .height = 17, .caption = "Carpetas", .tabOrder = 4, .checked = true},
    {.className = "TStatusBar", .name = "be", .parent = "", .left = 0, .top = 334, .width = 638,
     .height = 19, .align = TAlign::alBottom},
    {.className = "TLabel", .name = "Label1", .parent = "Panel1", .left = 304, .top = 37,
     .width = 27, .height = 13, .caption = "Nivel:", .focusControl = "txtNivel"},
    {.className = "TEdit", .name = "txtNivel", .parent = "Panel1", .left = 333, .top = 34,
     .width = 29, .height = 21, .caption = "2", .tabOrder = 5},
    {.className = "TButton", .name = "bRuta", .parent = "Panel1", .left = 529, .top = 10,
     .width = 18, .height = 19, .caption = "...", .anchors = akTop | akRight, .tabOrder = 6,
     .hint = kSeleccionarCarpeta, .showHint = true, .accessibleName = kSeleccionarCarpeta},
    {.className = "TButton", .name = "bCancelar", .parent = "Panel1", .left = 571, .top = 34,
     .width = 67, .height = 25, .caption = "Cancelar", .anchors = akTop, .tabOrder = 7,
     .hint = "Detiene la búsqueda en curso", .showHint = true, .enabled = false},
    {.className = "TLabel", .name = "Label2", .parent = "Panel1", .left = 366, .top = 37,
     .width = 179, .height = 13, .caption = "<< Introduzca 0 para todos los niveles"},
    {.className = "TLabel", .name = "Label3", .parent = "Panel1", .left = 2, .top = 11,
     .width = 66, .height = 13, .caption = "Carpeta inicial", .focusControl = "txtRuta"},
};

// A folder's text longer than this is shortened in the failure box.
constexpr std::size_t kMostFolderInBox = 240;

// Returns carpeta, or, when too long for the failure box, its start and its
// end with "…" between them, cut between whole UTF-8 characters.
std::string Abreviada(const std::string& carpeta) {
  if (carpeta.size() <= kMostFolderInBox) return carpeta;
  auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(carpeta[at]) & 0xC0) == 0x80; };
  std::size_t headEnd = kMostFolderInBox / 3;
  while (headEnd > 0 && continuation(headEnd)) --headEnd;
  std::size_t tailStart = carpeta.size() - (kMostFolderInBox - kMostFolderInBox / 3);
  while (tailStart < carpeta.size() && continuation(tailStart)) ++tailStart;
  return carpeta.substr(0, headEnd) + "…" + carpeta.substr(tailStart);
}

// Raises the failure a listing that is not whole ends in: what the system
// said, and of which folder.
[[noreturn]] void LanzarErrorListado() {
  const std::string carpeta = Abreviada(carpetaErrorListado);
  const std::string sistema = FolderErrorMessage(errorListado, carpetaErrorListado);
  std::string mensaje;
  if (IsOutOfDescriptors(errorListado))
    mensaje = "El listado se detuvo en la carpeta " + carpeta + ": " + sistema;
  else if (numCarpetasIlegibles == 1)
    mensaje = "No se pudo leer la carpeta " + carpeta + ": " + sistema;
  else
    mensaje = "No se pudieron leer " + std::to_string(numCarpetasIlegibles) + " carpetas; la primera, " + carpeta +
              ": " + sistema;
  throw EOSError(errorListado, mensaje);
}

}  // namespace

TformMenuPrincipal::TformMenuPrincipal()
    : TForm(kForm, kLayout),
      mLista(Find<TMemo>("mLista")),
      Panel1(Find<TPanel>("Panel1")),
      opSubCarpetas(Find<TCheckBox>("opSubCarpetas")),
      txtRuta(Find<TEdit>("txtRuta")),
      bObtener(Find<TButton>("bObtener")),
      opFicheros(Find<TCheckBox>("opFicheros")),
      opCarpetas(Find<TCheckBox>("opCarpetas")),
      be(Find<TStatusBar>("be")),
      Label1(Find<TLabel>("Label1")),
      txtNivel(Find<TEdit>("txtNivel")),
      bRuta(Find<TButton>("bRuta")),
      bCancelar(Find<TButton>("bCancelar")),
      Label2(Find<TLabel>("Label2")),
      Label3(Find<TLabel>("Label3")) {
  bObtener->OnClick = [this](TObject* sender) { bObtenerClick(sender); };
  bRuta->OnClick = [this](TObject* sender) { bRutaClick(sender); };
  bCancelar->OnClick = [this](TObject* sender) { bCancelarClick(sender); };
}

void TformMenuPrincipal::bObtenerClick(TObject*) {
  cancelado = false;
  enCurso_ = true;
  TControl* conFoco = ActiveControl();
  bCancelar->SetEnabled(true);
  SetInputsEnabled(false);
  std::unique_ptr<TStringList> lista;
  {
    // Armed as soon as the window is locked, so that it is unlocked again
    // whatever fails from here on, emptying the text box included.
    Finally limpieza([&] {
      lista.reset();
      bCancelar->SetEnabled(false);
      Screen->SetCursor(TCursor::crDefault);
      // Clicks and keys made while the window was locked are handled now,
      // while their controls are still disabled, and so come to nothing, as
      // they would have had they been handled in time. Memory running out
      // while they are handled drops them: the clean-up runs while a failure
      // may be on its way out, and must not fail itself.
      try {
        Application->ProcessMessages();
      } catch (const std::bad_alloc&) {
      }
      SetInputsEnabled(true);
      if (conFoco) conFoco->SetFocus();
      enCurso_ = false;
    });
    // A run may take long, on a slow share say: the pointer says it works,
    // and the window still takes the click on "Cancelar".
    Screen->SetCursor(TCursor::crAppStart);
    MostrarEstado("Obteniendo ficheros/carpetas...");
    mLista->Clear();
    numCarpetas = 0;
    numFicheros = 0;
    lista = std::make_unique<TStringList>();
    const bool ficheros = opFicheros->Checked();
    const bool rutaCompleta = opSubCarpetas->Checked();
    const std::int32_t nivel = StrToInt(txtNivel->Text());
    const bool subcarpetas = opSubCarpetas->Checked();
    const std::string ruta = txtRuta->Text();
    RecorrerCarpeta(*lista, ruta, subcarpetas, ficheros, rutaCompleta, nivel);
    mLista->AddStrings(*lista);
  }
  MostrarEstado("Proceso finalizado. Nº de carpetas: " + FloatToStr(numCarpetas) +
                ". Nº Ficheros: " + FloatToStr(numFicheros));
  // A listing that lacks what some folder holds says so, after its lines
  // and counts, as a listing cut short for want of descriptors does.
  if (errorListado != 0) LanzarErrorListado();
}

void TformMenuPrincipal::bCancelarClick(TObject*) {
  cancelado = true;
  bCancelar->SetEnabled(false);
  MostrarEstado("Cancelando proceso...");
}

void TformMenuPrincipal::CloseQuery(bool& canClose) {
  if (enCurso_) cancelado = true;
  canClose = true;
}

void TformMenuPrincipal::bRutaClick(TObject*) {
  std::string chosen = SelectDirectory(*this, kSeleccionarCarpeta, txtRuta->Text());
  if (!chosen.empty()) txtRuta->SetText(IncludeTrailingPathDelimiter(chosen));
}

// The inputs in the order the Search command locks and unlocks them.
void TformMenuPrincipal::SetInputsEnabled(bool enabled) {
  for (TControl* input : std::initializer_list<TControl*>{bObtener, txtRuta, bRuta, opSubCarpetas,
                                                          opFicheros, opCarpetas, txtNivel, mLista})
    input->SetEnabled(enabled);
}

void TformMenuPrincipal::MostrarEstado(const std::string& texto) {
  be->SetPanelText(texto);
  be->Repaint();
}
