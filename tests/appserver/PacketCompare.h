#pragma once
// Two data packets compared field by field and value by value: the same fields with the same metadata, the
// same rows in the same order, each value of the same Variant type (Null apart from Unassigned) and equal.
#include "DataPacket.h"

#include <gtest/gtest.h>

inline void ExpectSamePacket(const TDataPacket& expected, const TDataPacket& actual) {
    ASSERT_EQ(expected.Fields.size(), actual.Fields.size());
    for (size_t f = 0; f < expected.Fields.size(); ++f) {
        const TPacketField &a = expected.Fields[f], &b = actual.Fields[f];
        SCOPED_TRACE(a.Name.toStdString());
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.DataType, b.DataType);
        EXPECT_EQ(a.Size, b.Size);
        EXPECT_EQ(a.Required, b.Required);
        EXPECT_EQ(a.InKey, b.InKey);
        EXPECT_EQ(a.ReadOnly, b.ReadOnly);
    }
    ASSERT_EQ(expected.Rows.size(), actual.Rows.size());
    for (size_t r = 0; r < expected.Rows.size(); ++r) {
        ASSERT_EQ(actual.Rows[r].size(), expected.Fields.size()) << "row " << r;
        for (size_t c = 0; c < expected.Fields.size(); ++c) {
            const Variant &a = expected.Rows[r][c], &b = actual.Rows[r][c];
            ASSERT_EQ(a.VarType(), b.VarType()) << "row " << r << " column " << c;
            if (a.IsNull() || a.IsEmpty()) continue;
            if (a.IsBytes())
                EXPECT_EQ(a.AsBytes(), b.AsBytes()) << "row " << r << " column " << c;
            else
                EXPECT_TRUE(a.Equals(b)) << "row " << r << " column " << c;
        }
    }
}
