#pragma once
// Classes whose type crosses a shared-library boundary (caught by type, dynamic_cast) keep default
// visibility.
#define RT_EXPORT __attribute__((visibility("default")))
