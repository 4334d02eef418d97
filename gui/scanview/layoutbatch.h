// Rows added in a burst to a grid that is on screen.
#pragma once

class QLayout;

// A widget added to a visible layout is shown later by a queued call, and
// each show lays the whole layout out again: a burst of rows would cost
// rows x rows. This keeps `layout` from laying out until the shows queued
// so far have run, then lays it out once. Call it after adding widgets;
// calls before that pass are joined into it.
void lay_out_after_queued_shows(QLayout* layout);
