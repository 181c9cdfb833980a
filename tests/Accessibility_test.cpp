// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lines.h"
#include "PumpHook.h"
#include "TreeFixture.h"
#include "WindowDriver.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Checks what assistive technology hears from the window, by asking Qt's accessibility interfaces
// for role, name, label and description. The parameterised suite finds one control per table row
// and compares its answers with that row. Two further tests cover the window itself and the status
// bar, whose name is sampled from inside the pump while a search runs and once more afterwards.
QAccessibleInterface* InterfaceOf(TControl* control) {
  return QAccessible::queryAccessibleInterface(control->Widget());
}

// The name of the control that labels iface, or empty when none does.
std::string LabelOf(QAccessibleInterface* iface) {
  // Returns on the first pair, so a control with several labels would report only one of them.
  for (const auto& [other, relation] : iface->relations(QAccessible::Label))
    return other->text(QAccessible::Name).toStdString();
  return {};
}

struct Expected {
  const char* control;
  QAccessible::Role role;
  const char* name;
  const char* label;        // the name of the control that labels it
  const char* description;  // its hint
  // GoogleTest finds this by argument lookup and shows the control's name in a failure instead of
  // the struct's raw bytes.
  friend void PrintTo(const Expected& c, std::ostream* os) { *os << c.control; }
};

class ScreenReader : public testing::TestWithParam<Expected> {};

TEST_P(ScreenReader, hears_each_control_by_role_name_label_and_description) {
  const auto& c = GetParam();
  WindowDriver w;
  TControl* control = w.form().FindControl(c.control);
  ASSERT_NE(control, nullptr);
  QAccessibleInterface* iface = InterfaceOf(control);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), c.role);
  EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), c.name);
  // An empty label in the row demands that no control labels this one: for mLista the loop in
  // LabelOf finds nothing and gives "", while txtNivel must give "Nivel:".
  EXPECT_EQ(LabelOf(iface), c.label);
  EXPECT_EQ(iface->text(QAccessible::Description).toStdString(), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ScreenReader,
    testing::Values(
        Expected{"txtRuta", QAccessible::EditableText, "Carpeta inicial", "Carpeta inicial", ""},
        Expected{"txtNivel", QAccessible::EditableText, "Nivel:", "Nivel:", ""},
        Expected{"mLista", QAccessible::EditableText, "Lista de ficheros y carpetas", "", ""},
        Expected{"bObtener", QAccessible::Button, "Buscar", "",
                 "Obtiene las carpetas/ficheros de la ruta especificada"},
        Expected{"bCancelar", QAccessible::Button, "Cancelar", "", "Detiene la búsqueda en curso"},
        Expected{"bRuta", QAccessible::Button, "Seleccionar carpeta", "", "Seleccionar carpeta"},
        Expected{"opSubCarpetas", QAccessible::CheckBox, "Subcarpetas", "", ""},
        Expected{"opFicheros", QAccessible::CheckBox, "Ficheros", "", ""},
        Expected{"opCarpetas", QAccessible::CheckBox, "Carpetas", "", ""}),
    [](const auto& info) { return std::string(info.param.control); });

TEST(ScreenReader, hears_the_window_as_a_window_named_by_its_caption) {
  WindowDriver w;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w.form().Widget());
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Window);
  EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), "Kelvorin Dunmarel");
}

TEST(ScreenReader, hears_the_status_bar_name_follow_its_text_during_and_after_a_run) {
  // The subfolder matters, since a search that does not go below the start folder never pumps and
  // the hook would hear nothing.
  TreeFixture tree{{"d sub", "f sub/a.txt"}};
  WindowDriver w;
  QAccessibleInterface* bar = InterfaceOf(w.form().be);
  ASSERT_NE(bar, nullptr);
  // The pump may also run while the walk waits for a folder being read ahead,
  // so the names are compared as the set heard, not one per folder.
  std::set<std::string> namesDuringTheRun;
  {
    ScopedPumpHook hook([&] { namesDuringTheRun.insert(bar->text(QAccessible::Name).toStdString()); });
    w.Search(tree.Root(), true, true);
  }
  // A set with one element also fails when the hook never ran, as the set would then be empty.
  EXPECT_EQ(namesDuringTheRun, std::set<std::string>{"Obteniendo ficheros/carpetas..."});
  // One file and no folders: the search lists files, so "sub" is walked but not counted.
  EXPECT_EQ(bar->text(QAccessible::Name).toStdString(), Summary(0, 1));
}

}  // namespace
