function text = describeShape(value)
%DESCRIBESHAPE  A value's size and kind for a message, e.g. '3 x 1 double' or '1 x 2 x 3 cell'.
dims = sprintf('%d x ', size(value));
text = [dims(1:end-3) ' ' class(value)];
end
