/* Puts the transform library's code in a section of its own, at a fixed place in a page ahead of
   the rest of the program's code. Linked after our code, the transforms' speed moved by up to a
   fifth with changes to that code alone; here it lands in the same place in every build. */
SECTIONS
{
  .text.fftw : ALIGN(4096) { . = . + 32; *libfftw3f.a:*(.text .text.*) }
}
INSERT BEFORE .text;
