#include <gtest/gtest.h>

#include <functional>

#include "ControlForms.h"
#include "core/capture/ProgressFormSearch.h"

using namespace vantrel;
using namespace vantrel::test;

TEST(FindVantrelProgressForm, NothingMatches) {
  TSimWindowSystem ws;
  EXPECT_EQ(FindVantrelProgressForm(ws), 0u);
  ws.CreateWindow("Notepad", "ThunderRT6FormDC");
  EXPECT_EQ(FindVantrelProgressForm(ws), 0u);
}

TEST(FindVantrelProgressForm, FrontMostOfTwoMatchingFormsWins) {
  TSimWindowSystem ws;
  const TControlForm back = AddControlForm(ws);
  const TControlForm front = AddControlForm(ws);  // created later: in front
  EXPECT_EQ(FindVantrelProgressForm(ws), front.User2);
  ws.BringToFront(back.Form);
  EXPECT_EQ(FindVantrelProgressForm(ws), back.User2);
}

TEST(FindVantrelProgressForm, NearMissesInFrontAreSkipped) {
  // Each near miss stands in front of a real form; the search must pass over it.
  const struct {
    const char* name;
    std::function<void(TSimWindowSystem&)> addNearMiss;
  } cases[] = {
      {"invisible form", [](TSimWindowSystem& ws) { AddControlForm(ws, {}, "ThunderRT6FormDC", false); }},
      {"wrong class", [](TSimWindowSystem& ws) { AddControlForm(ws, {}, "ThunderRT6Form"); }},
      {"one Button",
       [](TSimWindowSystem& ws) {
         const TWindowHandle f = ws.CreateWindow("ThunderRT6FormDC", "");
         const TWindowHandle b = ws.CreateWindow("Button", "", f);
         ws.CreateWindow("ThunderRT6UserControlDC", "", b);
         ws.CreateWindow("ThunderRT6UserControlDC", "", b);
       }},
      {"one UserControl in the second Button",
       [](TSimWindowSystem& ws) {
         const TWindowHandle f = ws.CreateWindow("ThunderRT6FormDC", "");
         const TWindowHandle b1 = ws.CreateWindow("Button", "", f);
         ws.CreateWindow("ThunderRT6UserControlDC", "", b1);  // the first Button's do not count
         ws.CreateWindow("ThunderRT6UserControlDC", "", b1);
         const TWindowHandle b2 = ws.CreateWindow("Button", "", f);
         ws.CreateWindow("ThunderRT6UserControlDC", "", b2);
       }},
      {"UserControls not directly in the Button",
       [](TSimWindowSystem& ws) {
         const TControlForm nf = AddControlForm(ws);
         ws.DestroyWindow(nf.User1);
         ws.DestroyWindow(nf.User2);
         const TWindowHandle p = ws.CreateWindow("Static", "", nf.Button2);
         ws.CreateWindow("ThunderRT6UserControlDC", "", p);
         ws.CreateWindow("ThunderRT6UserControlDC", "", p);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSimWindowSystem ws;
    const TControlForm real = AddControlForm(ws);
    c.addNearMiss(ws);
    EXPECT_EQ(FindVantrelProgressForm(ws), real.User2);
  }
}

TEST(FindVantrelProgressForm, ClassWithoutCaseTitleIgnoredOtherChildrenSkipped) {
  TSimWindowSystem ws;
  const TWindowHandle f = ws.CreateWindow("thunderrt6formdc", "KeyPad");  // any title, any case
  ws.CreateWindow("Static", "", f);
  const TWindowHandle b1 = ws.CreateWindow("Button", "", f);
  ws.CreateWindow("Edit", "", f);
  const TWindowHandle b2 = ws.CreateWindow("Button", "", f);
  ws.CreateWindow("Button", "", f);  // a third Button plays no part
  const TWindowHandle u1 = ws.CreateWindow("ThunderRT6UserControlDC", "", b2);
  ws.CreateWindow("Static", "", b2);
  const TWindowHandle u2 = ws.CreateWindow("ThunderRT6UserControlDC", "", b2);
  ws.CreateWindow("ThunderRT6UserControlDC", "", b2);
  (void)b1;
  (void)u1;
  EXPECT_EQ(FindVantrelProgressForm(ws), u2);
}
