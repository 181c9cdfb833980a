// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the start folder, the options, the listing and its summary.
#pragma once

#include "Form.h"
#include "Memo.h"
#include "StatusBar.h"
#include "StdControls.h"

#include <string>

class TformMenuPrincipal : public TForm {
public:
  // Creates the window from its stored layout, idle: every input enabled
  // but bCancelar.
  TformMenuPrincipal();

  TMemo* mLista;
  TPanel* Panel1;
  TCheckBox* opSubCarpetas;
  TEdit* txtRuta;
  TButton* bObtener;
  TCheckBox* opFicheros;
  TCheckBox* opCarpetas;
  TStatusBar* be;
  TLabel* Label1;
  TEdit* txtNivel;
  TButton* bRuta;
  TButton* bCancelar;
  TLabel* Label2;
  TLabel* Label3;

  // Search: lists the start folder into mLista as the options say and puts
  // the counts in the status bar. Throws EConvertError when the level is no
  // integer, and std::bad_alloc when memory runs out, after the window has
  // been unlocked again; EOSError after the lines and the counts when the
  // listing is not whole: a folder could not be read (the walk goes on past
  // it), or no descriptor was left (the walk stops there). Its message
  // names the system's error and the first such folder.
  void bObtenerClick(TObject* Sender);

  // Cancel: asks a running Search to stop; what it found so far is kept.
  void bCancelarClick(TObject* Sender);

protected:
  // Closing the window during a run cancels the run, so that the program
  // ends as soon as the Search command has unwound.
  void CloseQuery(bool& canClose) override;

private:
  void bRutaClick(TObject* Sender);
  void SetInputsEnabled(bool enabled);
  void MostrarEstado(const std::string& texto);

  bool enCurso_ = false;  // a Search is running
};

// The main window, once the application has created it.
extern TformMenuPrincipal* formMenuPrincipal;
