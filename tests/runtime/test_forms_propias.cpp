// Forms owned by another form keep their own enabled state when the owner is disabled.
#include "Forms.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

class FormasPropiasTest : public UiTest {};

TEST_F(FormasPropiasTest, DisablingAFormLeavesTheFormsItOwnsEnabled) {
    TForm* duena = CreateComponent<TForm>(nullptr);
    TForm* propia = CreateComponent<TForm>(duena);
    TForm* apagada = CreateComponent<TForm>(duena);
    apagada->SetEnabled(false);
    duena->SetEnabled(false);
    EXPECT_FALSE(duena->isEnabled());
    EXPECT_TRUE(propia->isEnabled());
    EXPECT_FALSE(apagada->isEnabled());
    duena->SetEnabled(true);
    EXPECT_TRUE(propia->isEnabled());
    EXPECT_FALSE(apagada->isEnabled());
    FreeAndNil(duena);
}

} // namespace
