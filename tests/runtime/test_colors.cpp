// Colours as text: what the settings files hold for the grid's colours.
#include "Graphics.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

TEST(ColorText, NamesAndHexadecimalBothWays) {
    struct Case {
        TColor color;
        const char* text;
    };
    const Case cases[] = {
        {clBlack, "clBlack"},      {clRed, "clRed"},
        {clInfoBk, "clInfoBk"},    {clWindow, "clWindow"},
        {clBtnFace, "clBtnFace"},  {clNone, "clNone"},
        {clDefault, "clDefault"},  {TColor(0xC0DCC0), "clMoneyGreen"},
        {16744448, "$00FF8000"},   {16514043, "$00FBFBFB"},
        {0x00000001, "$00000001"}, {TColor(0x80000019), "$80000019"},
        {clGray, "clGray"},        {clSilver, "clSilver"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToString(c.color).toStdString(), c.text) << c.color;
        EXPECT_EQ(StringToColor(QString::fromLatin1(c.text)), c.color) << c.text;
    }
}

TEST(ColorText, ReadsTheOtherFormsAndRefusesTheRest) {
    EXPECT_EQ(StringToColor("clinfobk"), clInfoBk);
    EXPECT_EQ(StringToColor("clDkGray"), clGray);
    EXPECT_EQ(StringToColor("16744448"), 16744448);
    EXPECT_EQ(StringToColor("0xFF"), clRed);
    EXPECT_EQ(StringToColor(" $0000FF00"), clLime);
    for (const char* bad : {"", "rojo", "$GG", "clRojo", "12 34"}) {
        EXPECT_THROW(StringToColor(QString::fromLatin1(bad)), EConvertError) << bad;
        TColor c = clAqua;
        EXPECT_FALSE(TryStringToColor(QString::fromLatin1(bad), c));
        EXPECT_EQ(c, clAqua);
    }
}
