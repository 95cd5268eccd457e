// The list panels' titles: the frame finds each panel by its title, and the
// panel shows it in its title bar.
#pragma once

inline constexpr const char* kSequenceListPanelTitle = "Sequence  List Panel";
inline constexpr const char* kFrequencyListPanelTitle = "Frequency List  Panel";
inline constexpr const char* kSegmentListPanelTitle = "Segment List Panel";
